// Shell until the converter lands.
int main() { return 0; }
