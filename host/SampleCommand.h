// `dovazodo sample DIR [...]`: writes the synthetic sample reservoir.
#pragma once

#include <string>
#include <vector>

int RunSampleCommand(const std::vector<std::string>& args, const char* usage);
