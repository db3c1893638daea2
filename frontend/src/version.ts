// The page's own copy of the program's version.
export const APP_VERSION = '0.1.0';
