#include "app/Server.h"

int main() { return varnek::host::RunServer(); }
