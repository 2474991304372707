#include <cstdio>

int main() {
  std::puts("VELMARO");
  return 0;
}
