#include <cstdio>

int main() {
  std::puts("velmaro-sim");
  return 0;
}
