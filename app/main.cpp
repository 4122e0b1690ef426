// The program's entry: everything happens in the start-up routine.
#include "app/shell/startup.hpp"

int main() { morvantix::app::run(); }
