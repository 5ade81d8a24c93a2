// Keeps the support library non-empty before any tool lands in it.
