#include "app.hpp"

int main(int argc, char** argv) { return tessaryn::app_main(argc, argv); }
