// A program with a version resource, standing in for the main program when
// the tests read the game version.
int main() { return 0; }
