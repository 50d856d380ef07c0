// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The first screen: integrity picture, typed heading, timed progress bar, the release check and its
// verdict ("passed." or the altered picture and a report).
void ShowIntegrityScreen();
