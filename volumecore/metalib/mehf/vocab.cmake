# vocab part of the header and footer library.
