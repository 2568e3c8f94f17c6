/*
 * Process entry point: runs the server and returns its result as the exit status.
 */
#include "host/ServerMain.h"

int main() { return varnek::host::RunServer(); }
