// Owner of the test executables' precompiled GoogleTest header; it runs no test.
int main()
{
    return 0;
}
