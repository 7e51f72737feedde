/*
 * Hands the command line to the shared runner with Twinnel's window.
 */
#include "imagecopy/twinnel/twinnel_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::twinnel::Tfrm_Main>(argc, argv, "Twinnel");
}
