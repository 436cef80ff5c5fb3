/*
 * Entry point that hands all control to quarle::app::run and returns zero.
 */
#include "app/run.hpp"

int main() {
  quarle::app::run();
}
