// A program that does nothing: the tests read the version resource that the build gives it.
int main() {
    return 0;
}
