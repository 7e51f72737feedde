/*
 * Hands the command line to the shared runner with Scorvale's window.
 */
#include "imagecopy/scorvale/scorvale_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::scorvale::Tfrm_Main>(argc, argv, "Scorvale");
}
