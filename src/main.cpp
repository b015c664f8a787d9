/*
 * Hands the arguments to run_app and exits with its result.
 */
#include "host/run_app.h"

int main(int argc, char** argv) { return orven::host::run_app(argc, argv); }
