// SPDX-License-Identifier: GPL-3.0-or-later
// The group's contact details, shown by the pager, the integrity report, the farewell screen and the
// closing page.
#pragma once

#include <string_view>

inline constexpr std::string_view kGroupEmail = "quorvantis@example.org";     // at most 24 characters
inline constexpr std::string_view kGroupHomePage = "quorvantis.example.org";  // at most 25 characters
