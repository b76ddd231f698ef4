/* A shared library that is not tolma: it loads, but has none of the nine
   functions. */
__attribute__((visibility("default"))) int notTolma(void) { return 0; }
