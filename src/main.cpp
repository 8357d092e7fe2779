/*
 * Runs the application unless the command line already yields an exit status.
 */
#include <iostream>

#include "platform/system/HeapTrim.h"
#include "ui/Application.h"
#include "ui/CommandLine.h"

int main(int argc, char** argv) {
    mossbright::UseOneHeapArena();
    // Presence is tested, not value, so a status of 0 returns too.
    if (auto status = mossbright::AnswerCommandLine(argc, argv, std::cout, std::cerr))
        return *status;
    return mossbright::RunApplication(argc, argv);
}
