/*
 * Hands the Blankara window to the shell's shared start-up routine.
 */
#include "utilities/blankara/blankara_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::blankara::Tfrm_Main>(argc, argv, "Blankara");
}
