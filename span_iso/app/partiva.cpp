/*
 * Runs the shared tool start-up with Partiva's main window type.
 */
#include "span_iso/partiva/partiva_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::partiva::Tfrm_Main>(argc, argv, "Partiva");
}
