#include "app/Server.h"

int main() { return varnek::app::RunServer(); }
