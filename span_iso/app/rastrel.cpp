/*
 * Runs the shared tool start-up with Rastrel's main window type.
 */
#include "span_iso/rastrel/rastrel_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::rastrel::Tfrm_Main>(argc, argv, "Rastrel");
}
