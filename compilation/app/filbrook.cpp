/*
 * Runs the burn window as a tool program named Filbrook.
 */
#include "compilation/burn/frm_main_burn.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::compilation::Tfrm_MainBurn>(argc, argv, "Filbrook");
}
