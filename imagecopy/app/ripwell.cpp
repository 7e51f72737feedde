/*
 * Hands the command line to the shared runner with Ripwell's window.
 */
#include "imagecopy/ripwell/ripwell_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::ripwell::Tfrm_Main>(argc, argv, "Ripwell");
}
