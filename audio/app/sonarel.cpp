/*
 * Runs the audio tool's main window through the shell's shared program runner.
 */
#include "audio/frm_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::audio::Tfrm_Main>(argc, argv, "Sonarel");
}
