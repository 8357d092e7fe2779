#include "ui/Application.h"

int main(int argc, char** argv) {
    return mossbright::RunApplication(argc, argv);
}
