// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The contact screen after the animation: the farewell picture, eight typed lines, five seconds.
void ShowFarewell();
