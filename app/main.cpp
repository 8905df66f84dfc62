#include "options.h"
#include "runner.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    barnhold::ParseOutcome parsed = barnhold::ParseOptions(args);
    if (!parsed.options) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message << "\n";
        return parsed.exitCode;
    }
    return barnhold::Run(*parsed.options);
}
