/*
 * Lets the command line end the run with a status; otherwise starts the application.
 */
#include <iostream>

#include "ui/Application.h"
#include "ui/CommandLine.h"

int main(int argc, char** argv) {
    if (auto status = mossbright::AnswerCommandLine(argc, argv, std::cout, std::cerr))
        return *status;
    return mossbright::RunApplication(argc, argv);
}
