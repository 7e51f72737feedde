#include "shell/tool_application.h"

int main(int argc, char** argv)
{
    return pyrovane::shell::runBareTool(argc, argv, "Partiva");
}
