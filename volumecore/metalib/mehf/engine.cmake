# engine part of the header and footer library.
