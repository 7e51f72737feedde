#include "compilation/frm_main.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runToolProgram<pyrovane::compilation::Tfrm_Main>(argc, argv, "Filbrook");
}
