/*
 * Launches the Surveon window by way of the shell's runner.
 */
#include "utilities/surveon/surveon_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::surveon::Tfrm_Main>(argc, argv, "Surveon");
}
