// The introtool commands; each takes the arguments after its name and returns the exit status.
#pragma once

#include <string>
#include <vector>

int RunRecordCommand(const std::vector<std::string>& args);
int RunPackCommand(const std::vector<std::string>& args);
int RunInspectCommand(const std::vector<std::string>& args);
int RunVerifyCommand(const std::vector<std::string>& args);
// Plain valid stand-in pictures for the default release when the art generator is not built.
int RunTestArtCommand(const std::vector<std::string>& args);
