/*
 * Gives the Prooflin window to the shell's common program runner.
 */
#include "utilities/prooflin/prooflin_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::prooflin::Tfrm_Main>(argc, argv, "Prooflin");
}
