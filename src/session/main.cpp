// The door's entry point: one process per caller.
int main() { return 0; }
