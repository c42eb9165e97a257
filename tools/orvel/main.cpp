// orvel: the package's command-line program for people at a Pi.
#include "Orvel.hpp"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    orvel::Console console(std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
    return orvel::runOrvel(argc, argv, console);
}
