/*
 * Starts the Extrova window through the shell's shared program runner.
 */
#include "utilities/extrova/extrova_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::extrova::Tfrm_Main>(argc, argv, "Extrova");
}
