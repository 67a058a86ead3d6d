# avcchecks sources and tests of vantrel_essence.
