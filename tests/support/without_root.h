// SPDX-License-Identifier: GPL-3.0-or-later
// Root reads every file whatever its mode, so a test of a refused read runs its body as the unprivileged
// user nobody, in a child process that first takes over the test's folder. Without root the body simply
// runs in the test's own process. Failures inside the child are printed by the child and fail the test
// through its exit status. A body that starts programs names them in `runs`: when the user nobody cannot
// reach one of them (a build folder inside a private folder), the test is skipped.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

void RunWithoutRoot(const std::filesystem::path& folder, const std::function<void()>& body,
                    const std::vector<std::filesystem::path>& runs = {});
