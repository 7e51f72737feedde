/*
 * Hands the command line to the shared tool runner, with Tfrm_Main as window.
 */
#include "media/media_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::vidorra::Tfrm_Main>(argc, argv, "Vidorra");
}
