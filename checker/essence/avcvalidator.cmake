# avcvalidator sources and tests of vantrel_essence.
