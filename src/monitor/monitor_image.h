// SPDX-License-Identifier: GPL-3.0-or-later
// What the monitor shows, in one include: the latched state, its colours, the 4:3 geometry and the scaler.
#pragma once

#include "monitor/monitor_colours.h"
#include "monitor/monitor_scaler.h"
#include "monitor/monitor_state.h"
#include "monitor/picture_fit.h"
