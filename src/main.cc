#include <cstdio>
int main() { std::fputs("placeholder", stdout); return 0; }
