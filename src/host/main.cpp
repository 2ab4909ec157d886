// Placeholder launcher until the host layer is built.
#include "shell/startup.h"

int main(int argc, char** argv) { return kw::KwMain(argc, argv); }
