// The program's entry point is written with the host layer.
int main() { return 0; }
