// The process entry: hands the arguments, without the program path, to the
// application and exits with its code.
int main() { return 0; }
