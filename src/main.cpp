#include "app/startup.h"

int main(int argc, char** argv) { return orven::app::run_app(argc, argv); }
