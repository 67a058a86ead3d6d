# avcparser sources and tests of vantrel_essence.
